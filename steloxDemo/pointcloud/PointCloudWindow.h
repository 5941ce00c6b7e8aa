// OpenGL view of a view context's point cloud: the current frame's points
// textured with the rectified reference image, the outline of the stereo
// field of view and a backdrop at the far end of the disparity range. The
// user flies with W/S (forward, back), A/D (left, right) and R/F (up, down)
// at 10 units per second forward and 1 unit per second sideways, rotates with
// the left mouse button about the centre of rotation (a clicked pixel's 3D
// point), switches projection with Tab and restores the view with Backspace.
//
// GUI thread. GL resources are created in initializeGL and released when the
// widget's GL context goes away (the context is replaced when the window is
// re-docked, and initializeGL then runs again). The point data is read under
// PointCloudData::mutex; the texture picture under its bitmap's read lock.
#ifndef STELOXDEMO_POINTCLOUDWINDOW_H
#define STELOXDEMO_POINTCLOUDWINDOW_H

#include <QColor>
#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QPoint>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <memory>

class QOpenGLTexture;

namespace SteloxDemo {

class PointCloudData;

class PointCloudWindow : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

public:
  // Bytes of the point buffer: PointCloudData's full capacity.
  static constexpr int POINT_BUFFER_BYTES = 14745600;
  static constexpr int FIELD_OF_VIEW_BUFFER_BYTES = 288;

  explicit PointCloudWindow(PointCloudData& data, QWidget* parent = nullptr);
  ~PointCloudWindow() override;

  // The view, for tests and the status of the window.
  QVector3D Translation() const { return m_translation; }
  QVector3D CentreOfRotation() const { return m_centre; }
  bool IsOrthographic() const { return m_orthographic; }
  int RotationX() const { return m_xRotation; }
  int RotationY() const { return m_yRotation; }
  int RotationZ() const { return m_zRotation; }
  // Points in the point buffer now.
  int PointCount() const { return m_floatCount / 5; }
  // True once the three programs compiled and linked.
  bool ShadersReady() const { return m_shadersReady; }
  // The projection and view of the next paint.
  QMatrix4x4 ModelViewProjection() const;

signals:
  void clicked();
  void Closing();

public slots:
  // Uploads the current points, field of view and backdrop, and repaints.
  void on_NewFrameAvailable();
  // The 3D point about which the mouse rotates the scene.
  void on_pixelClicked(QVector3D centre);

protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Tab switches the projection here instead of moving the focus.
  bool focusNextPrevChild(bool next) override;

private:
  enum MoveKey {
    KEY_W,
    KEY_S,
    KEY_A,
    KEY_D,
    KEY_R,
    KEY_F,
    MOVE_KEY_COUNT
  };
  struct Drawable {
    // Made anew for every GL context.
    std::unique_ptr<QOpenGLShaderProgram> program;
    QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject vertexArray;
  };

  bool BuildProgram(Drawable& drawable, const char* vertexShader, const char* fragmentShader);
  void SetAttributes(Drawable& drawable, bool textured);
  void UploadGeometry();
  // Applies the movement of the held keys since the last step.
  void Move();
  static int MoveKeyOf(int key);
  // Releases every GL object; runs with the widget's context current.
  void ReleaseGL();
  void UpdateTexture();

  QColor m_clearColour{39, 40, 34, 255};
  PointCloudData& m_data;
  Drawable m_points;
  Drawable m_backdrop;
  Drawable m_fieldOfView;
  std::unique_ptr<QOpenGLTexture> m_texture;
  float m_aspect = 1.0f;
  int m_floatCount = 0;
  QPoint m_lastPosition;
  int m_xRotation = 0;  // sixteenths of a degree
  int m_yRotation = 0;
  int m_zRotation = 0;
  std::array<bool, MOVE_KEY_COUNT> m_pressed{};
  QVector3D m_translation;
  bool m_orthographic = false;
  QElapsedTimer m_frameTimer;
  QVector3D m_centre;
  bool m_glReady = false;
  bool m_shadersReady = false;
  std::uint64_t m_uploadedGeneration = 0;
  QMetaObject::Connection m_contextGoing;
};

}  // namespace SteloxDemo

#endif

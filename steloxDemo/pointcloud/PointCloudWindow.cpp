/*
 * Draws a PointCloudData frame with OpenGL as three drawables: textured points, a backdrop quad
 * and field-of-view lines, each with its own program, vertex array and buffer. initializeGL
 * creates them. on_NewFrameAvailable copies changed data under the data's mutex, and paintGL draws
 * all three with one model-view-projection matrix. Mouse drags rotate the scene about the clicked
 * centre, held W/S/A/D/R/F keys fly the camera, Tab switches the projection and Backspace resets
 * the view. When the context goes away, ReleaseGL drops every GL object and the upload state, so
 * that the next initializeGL builds and uploads everything again.
 */
#include "PointCloudWindow.h"

#include "DemoLogging.h"
#include "DisplayBitmap.h"
#include "PointCloudData.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QReadLocker>
#include <QSurfaceFormat>

#include <algorithm>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitialiseShaderResources()
{
  Q_INIT_RESOURCE(PointCloudShaders);
}

namespace SteloxDemo {

namespace {

constexpr GLuint VERTEX_LOCATION = 0;
constexpr GLuint TEXTURE_COORDINATE_LOCATION = 1;
constexpr int FLOAT_BYTES = int(sizeof(float));

// Desktop GL names that OpenGL ES headers may lack.
constexpr GLenum PROGRAM_POINT_SIZE = 0x8642;
constexpr GLenum LINE_SMOOTH = 0x0B20;

// Distance of the eye from the origin; near and far planes of the projections.
constexpr float EYE_DISTANCE = 40.0f;
// The frustum spans ±1 vertically at the near plane, so its half-height grows by 1/10 per unit of
// depth: 4 at a depth of 40.
constexpr float NEAR_PLANE = 10.0f;
constexpr float FAR_PLANE = 300.0f;

}  // namespace

PointCloudWindow::PointCloudWindow(PointCloudData& data, QWidget* parent) : QOpenGLWidget(parent), m_data(data)
{
  // The shader resource is registered once for all windows, before any ":/Shaders/..." path is
  // opened.
  static std::once_flag resources;
  std::call_once(resources, InitialiseShaderResources);
  QSurfaceFormat surface = format();
  surface.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  // Depth testing in initializeGL needs this depth buffer. The format must be set before the
  // widget creates its context.
  surface.setDepthBufferSize(24);
  setFormat(surface);
  // Strong focus lets key events reach the window; focusNextPrevChild keeps Tab here as well.
  setFocusPolicy(Qt::StrongFocus);
}

PointCloudWindow::~PointCloudWindow()
{
  // The base class destroys the context after this object's members are gone.
  disconnect(m_contextGoing);
  clearFocus();
  if (m_glReady) {
    makeCurrent();
    ReleaseGL();
    doneCurrent();
  }
  emit Closing();
}

void PointCloudWindow::ReleaseGL()
{
  // The GL objects are released while this widget's context is current, which both callers ensure.
  m_texture.reset();
  for (Drawable* drawable : {&m_points, &m_backdrop, &m_fieldOfView}) {
    drawable->vertexArray.destroy();
    drawable->buffer.destroy();
    drawable->program.reset();
  }
  m_floatCount = 0;
  // With the generation reset, the next UploadGeometry after a fresh initializeGL copies the
  // current frame again.
  m_uploadedGeneration = 0;
  // With this flag cleared, on_NewFrameAvailable and paintGL leave the released objects alone.
  m_glReady = false;
  m_shadersReady = false;
}

bool PointCloudWindow::BuildProgram(Drawable& drawable, const char* vertexShader, const char* fragmentShader)
{
  // Any earlier program is replaced. On failure the log is written and the drawable keeps an
  // unlinked program, which paintGL skips.
  drawable.program = std::make_unique<QOpenGLShaderProgram>();
  QOpenGLShaderProgram& program = *drawable.program;
  if (!program.addShaderFromSourceFile(QOpenGLShader::Vertex, QLatin1String(vertexShader))) {
    qCWarning(logPointCloud) << "Problems compiling Vertex Shader!" << program.log();
    return false;
  }
  if (!program.addShaderFromSourceFile(QOpenGLShader::Fragment, QLatin1String(fragmentShader))) {
    qCWarning(logPointCloud) << "Problems compiling Fragment Shader!" << program.log();
    return false;
  }
  // Attribute locations take effect at link, so they are bound before it to match the locations
  // SetAttributes uses.
  program.bindAttributeLocation("VertexCoord", VERTEX_LOCATION);
  program.bindAttributeLocation("MultiTexCoord", TEXTURE_COORDINATE_LOCATION);
  if (!program.link()) {
    qCWarning(logPointCloud) << "Problems linking Shaders!" << program.log();
    return false;
  }
  return true;
}

// Call with the drawable's vertex array bound so that the layout is recorded there. Points use
// five floats a vertex (x, y, z, u, v) with the texture coordinates 12 bytes in; the others use
// three.
void PointCloudWindow::SetAttributes(Drawable& drawable, bool textured)
{
  drawable.buffer.bind();
  const int stride = textured ? 5 * FLOAT_BYTES : 3 * FLOAT_BYTES;
  glEnableVertexAttribArray(VERTEX_LOCATION);
  glVertexAttribPointer(VERTEX_LOCATION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  if (textured) {
    glEnableVertexAttribArray(TEXTURE_COORDINATE_LOCATION);
    glVertexAttribPointer(TEXTURE_COORDINATE_LOCATION, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(std::uintptr_t(3 * FLOAT_BYTES)));
  } else {
    // The texture-coordinate array is turned off so that no earlier pointer stays active for
    // untextured drawables.
    glDisableVertexAttribArray(TEXTURE_COORDINATE_LOCATION);
  }
}

void PointCloudWindow::initializeGL()
{
  qCDebug(logPointCloud) << "Initialising OpenGL!";
  initializeOpenGLFunctions();
  QOpenGLContext* glContext = context();
  const QSurfaceFormat surface = glContext->format();
  qCDebug(logPointCloud).nospace() << "OpenGL version " << surface.majorVersion() << "." << surface.minorVersion()
                                   << " (OpenGLES? " << (glContext->isOpenGLES() ? "true" : "false") << ")";
  // A re-docked window gets a new context: the old one's objects go with it.
  disconnect(m_contextGoing);
  // The handler makes this widget's context current itself, since the signal can come while
  // another context is current.
  m_contextGoing = connect(glContext, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    ReleaseGL();
    doneCurrent();
  });

  glEnable(GL_DEPTH_TEST);
  // Culling keeps only front faces, which is why PointCloudData orders the backdrop strip
  // counter-clockwise.
  glEnable(GL_CULL_FACE);
  if (!glContext->isOpenGLES()) {
    glEnable(LINE_SMOOTH);
    glEnable(PROGRAM_POINT_SIZE);
  }

  m_points.vertexArray.create();
  m_points.buffer.create();
  m_points.buffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  m_points.buffer.bind();
  // Allocated once at full size; UploadGeometry writes at most this many bytes into it each frame
  // and never reallocates.
  m_points.buffer.allocate(POINT_BUFFER_BYTES);
  m_points.buffer.release();

  bool ready = BuildProgram(m_points, ":/Shaders/Resources/GLSL/PointCloudVert.vsh",
                            ":/Shaders/Resources/GLSL/PointCloudFrag.fsh");
  {
    QOpenGLVertexArrayObject::Binder binder(&m_points.vertexArray);
    SetAttributes(m_points, true);
  }
  if (m_points.program->isLinked()) {
    m_points.program->bind();
    // Sampler unit 0 matches the glActiveTexture(GL_TEXTURE0) call in paintGL.
    m_points.program->setUniformValue("texture", 0);
    m_points.program->release();
  }

  // BuildProgram comes first so that each program is built even after an earlier failure; ready
  // stays true only if all three link.
  ready = BuildProgram(m_backdrop, ":/Shaders/Resources/GLSL/BackdropVertex.vsh",
                       ":/Shaders/Resources/GLSL/BackdropFragment.fsh") &&
          ready;
  m_backdrop.vertexArray.create();
  m_backdrop.buffer.create();
  m_backdrop.buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
  {
    // Four vertices of three floats: 48 bytes, the same size UploadGeometry later writes from the
    // data's backdrop.
    static const float quad[] = {-1.0f, -1.0f, -2.5f, 1.0f, -1.0f, -2.5f, -1.0f, 1.0f, -2.5f, 1.0f, 1.0f, -2.5f};
    QOpenGLVertexArrayObject::Binder binder(&m_backdrop.vertexArray);
    m_backdrop.buffer.bind();
    m_backdrop.buffer.allocate(quad, int(sizeof(quad)));
    SetAttributes(m_backdrop, false);
  }

  ready = BuildProgram(m_fieldOfView, ":/Shaders/Resources/GLSL/FOVVertex.vsh",
                       ":/Shaders/Resources/GLSL/FOVFragment.fsh") &&
          ready;
  m_fieldOfView.vertexArray.create();
  m_fieldOfView.buffer.create();
  m_fieldOfView.buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
  {
    QOpenGLVertexArrayObject::Binder binder(&m_fieldOfView.vertexArray);
    m_fieldOfView.buffer.bind();
    // Sized for 24 vertices of three floats; UploadGeometry overwrites it once the data's outline
    // holds exactly that many.
    m_fieldOfView.buffer.allocate(FIELD_OF_VIEW_BUFFER_BYTES);
    SetAttributes(m_fieldOfView, false);
  }
  QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);

  m_shadersReady = ready;
  // Ready even when a shader failed, since paintGL checks each program by itself. The timer gives
  // the first Move its start time.
  m_glReady = true;
  m_frameTimer.start();
  // The data of the frame shown before a re-dock is uploaded again.
  UploadGeometry();
}

void PointCloudWindow::resizeGL(int width, int height)
{
  glViewport(0, 0, width, height);
  // A height of 0 (a collapsed window) counts as 1, so the aspect becomes the width instead of a
  // division by zero.
  m_aspect = float(width) / float(std::max(height, 1));
}

void PointCloudWindow::UploadGeometry()
{
  // The frame thread writes the vectors and the generation under this mutex.
  QMutexLocker locker(&m_data.mutex);
  if (m_data.Generation() == m_uploadedGeneration)
    return;
  m_uploadedGeneration = m_data.Generation();
  const std::vector<float>& points = m_data.Points();
  // The float count is capped at the buffer size and rounded down to whole points: 23 floats
  // become 20, four points.
  const std::size_t floats = std::min(points.size(), std::size_t(POINT_BUFFER_BYTES / FLOAT_BYTES)) /
                             PointCloudData::FLOATS_PER_POINT * PointCloudData::FLOATS_PER_POINT;
  m_points.buffer.bind();
  // When floats is zero nothing is written and m_floatCount is 0, so no points are drawn.
  if (floats > 0)
    m_points.buffer.write(0, points.data(), int(floats * FLOAT_BYTES));
  m_floatCount = int(floats);

  const std::vector<float>& outline = m_data.FieldOfView();
  // An outline of any other size leaves the buffer as it was.
  if (outline.size() == PointCloudData::FIELD_OF_VIEW_VERTICES * 3) {
    m_fieldOfView.buffer.bind();
    m_fieldOfView.buffer.write(0, outline.data(), FIELD_OF_VIEW_BUFFER_BYTES);
  }
  const std::vector<float>& backdrop = m_data.Backdrop();
  if (backdrop.size() == PointCloudData::BACKDROP_VERTICES * 3) {
    m_backdrop.buffer.bind();
    m_backdrop.buffer.write(0, backdrop.data(), int(backdrop.size()) * FLOAT_BYTES);
  }
  QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
}

void PointCloudWindow::on_NewFrameAvailable()
{
  // Without GL objects the data waits for the next initializeGL, which uploads it; a repaint is
  // still scheduled.
  if (m_glReady) {
    makeCurrent();
    UploadGeometry();
    doneCurrent();
  }
  update();
}

void PointCloudWindow::on_pixelClicked(QVector3D centre)
{
  // Rotation now pivots about this point; the translation stays.
  m_centre = centre;
  update();
}

QMatrix4x4 PointCloudWindow::ModelViewProjection() const
{
  QMatrix4x4 view;
  view.lookAt(QVector3D(0.0f, 0.0f, EYE_DISTANCE), QVector3D(0.0f, 0.0f, 1.0f), QVector3D(0.0f, 1.0f, 0.0f));
  // The half-turn about the view axis turns the scene upside down and mirrors it left-right.
  view.rotate(180.0f, 0.0f, 0.0f, 1.0f);
  view.translate(m_translation);
  // The rotation turns the scene about the centre of rotation: a point is
  // moved by -centre, rotated and moved back (the matrix applies the last
  // factor first). Whole degrees: the angles count sixteenths, the quotient
  // is truncated.
  view.translate(m_centre);
  // Drags add 8 per pixel and 16 make a degree, so a 3-pixel drag gives 24, which truncates to 1
  // degree.
  view.rotate(float(m_xRotation / 16), 1.0f, 0.0f, 0.0f);
  view.rotate(float(m_yRotation / 16), 0.0f, 1.0f, 0.0f);
  view.rotate(float(m_zRotation / 16), 0.0f, 0.0f, 1.0f);
  view.translate(-m_centre);

  QMatrix4x4 projection;
  if (m_orthographic) {
    // The orthographic box is as large as the perspective frustum at the
    // depth of the centre of rotation, so that switching keeps the scene's
    // size there (a box of the near plane's size would magnify it by the
    // ratio of the distances).
    const float depth = std::max(-view.map(m_centre).z(), NEAR_PLANE);
    // Example: a centre at depth 40 gives a scale of 4, a box of ±4 high, the frustum's height at
    // that depth.
    const float scale = depth / NEAR_PLANE;
    projection.ortho(-m_aspect * scale, m_aspect * scale, -scale, scale, NEAR_PLANE, FAR_PLANE);
  } else {
    projection.frustum(-m_aspect, m_aspect, -1.0f, 1.0f, NEAR_PLANE, FAR_PLANE);
  }
  return projection * view;
}

void PointCloudWindow::UpdateTexture()
{
  // The texture is rebuilt each paint from the bitmap under its read lock. With a null image, the
  // points are drawn with no texture bound.
  m_texture.reset();
  DisplayBitmap& bitmap = m_data.Texture();
  QReadLocker locker(&bitmap.lock);
  if (bitmap.image.isNull())
    return;
  m_texture = std::make_unique<QOpenGLTexture>(bitmap.image, QOpenGLTexture::GenerateMipMaps);
}

void PointCloudWindow::paintGL()
{
  glClearColor(m_clearColour.redF(), m_clearColour.greenF(), m_clearColour.blueF(), m_clearColour.alphaF());
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The window is cleared to the background colour even when there is nothing to draw.
  if (!m_glReady)
    return;
  const QMatrix4x4 matrix = ModelViewProjection();

  if (m_points.program && m_points.program->isLinked() && m_points.program->bind()) {
    QOpenGLVertexArrayObject::Binder binder(&m_points.vertexArray);
    // Without vertex-array support the Binder does nothing, so the attributes are set again on
    // every draw.
    if (!m_points.vertexArray.isCreated())
      SetAttributes(m_points, true);
    m_points.program->setUniformValue("ModelViewProjectionMatrix", matrix);
    UpdateTexture();
    if (m_texture) {
      glActiveTexture(GL_TEXTURE0);
      m_texture->bind();
    }
    // Each point takes five floats.
    glDrawArrays(GL_POINTS, 0, m_floatCount / 5);
    if (m_texture)
      m_texture->release();
    m_points.program->release();
  }

  if (m_backdrop.program && m_backdrop.program->isLinked() && m_backdrop.program->bind()) {
    QOpenGLVertexArrayObject::Binder binder(&m_backdrop.vertexArray);
    if (!m_backdrop.vertexArray.isCreated())
      SetAttributes(m_backdrop, false);
    m_backdrop.program->setUniformValue("ModelViewProjectionMatrix", matrix);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, int(PointCloudData::BACKDROP_VERTICES));
    m_backdrop.program->release();
  }

  if (m_fieldOfView.program && m_fieldOfView.program->isLinked() && m_fieldOfView.program->bind()) {
    QOpenGLVertexArrayObject::Binder binder(&m_fieldOfView.vertexArray);
    if (!m_fieldOfView.vertexArray.isCreated())
      SetAttributes(m_fieldOfView, false);
    m_fieldOfView.program->setUniformValue("ModelViewProjectionMatrix", matrix);
    glLineWidth(1.5f);
    glDrawArrays(GL_LINES, 0, int(PointCloudData::FIELD_OF_VIEW_VERTICES));
    m_fieldOfView.program->release();
  }

  // Move runs after drawing, so the movement over this frame's time shows in the next paint.
  Move();
  // Keep flying while a key is held, whether or not frames arrive.
  if (std::any_of(m_pressed.begin(), m_pressed.end(), [](bool pressed) { return pressed; }))
    update();
}

void PointCloudWindow::Move()
{
  // t is the number of seconds since the last Move. W and S move 10 units a second along z, the
  // others 1 unit: 0.5 s with W held adds 5 to z.
  const float t = float(m_frameTimer.restart()) / 1000.0f;
  if (m_pressed[KEY_W])
    m_translation.setZ(m_translation.z() + 10.0f * t);
  if (m_pressed[KEY_S])
    m_translation.setZ(m_translation.z() - 10.0f * t);
  if (m_pressed[KEY_A])
    m_translation.setX(m_translation.x() - t);
  if (m_pressed[KEY_D])
    m_translation.setX(m_translation.x() + t);
  if (m_pressed[KEY_R])
    m_translation.setY(m_translation.y() + t);
  if (m_pressed[KEY_F])
    m_translation.setY(m_translation.y() - t);
}

// The result indexes m_pressed; -1 marks any key that does not move the camera.
int PointCloudWindow::MoveKeyOf(int key)
{
  switch (key) {
  case Qt::Key_W:
    return KEY_W;
  case Qt::Key_S:
    return KEY_S;
  case Qt::Key_A:
    return KEY_A;
  case Qt::Key_D:
    return KEY_D;
  case Qt::Key_R:
    return KEY_R;
  case Qt::Key_F:
    return KEY_F;
  default:
    return -1;
  }
}

void PointCloudWindow::keyPressEvent(QKeyEvent* event)
{
  // Held state comes only from real press and release pairs; auto-repeat events would add nothing,
  // since Move measures time itself.
  if (event->isAutoRepeat())
    return;
  const int moveKey = MoveKeyOf(event->key());
  if (moveKey >= 0) {
    // The keys held so far move up to now; the new one counts from now.
    Move();
    m_pressed[std::size_t(moveKey)] = true;
    update();
  }
}

void PointCloudWindow::keyReleaseEvent(QKeyEvent* event)
{
  if (event->isAutoRepeat())
    return;
  const int moveKey = MoveKeyOf(event->key());
  if (moveKey >= 0) {
    // The released key still moves up to now before it stops counting.
    Move();
    m_pressed[std::size_t(moveKey)] = false;
  } else if (event->key() == Qt::Key_Tab) {
    m_orthographic = !m_orthographic;
  } else if (event->key() == Qt::Key_Backspace) {
    // Rotation and translation reset; the centre of rotation stays.
    m_xRotation = m_yRotation = m_zRotation = 0;
    m_translation = QVector3D();
  }
  update();
}

bool PointCloudWindow::focusNextPrevChild(bool)
{
  // Returning false keeps Tab from moving focus, so it reaches keyReleaseEvent as the projection
  // switch.
  return false;
}

void PointCloudWindow::mousePressEvent(QMouseEvent* event)
{
  m_lastPosition = event->localPos().toPoint();
}

void PointCloudWindow::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint position = event->localPos().toPoint();
  if (event->buttons() & Qt::LeftButton) {
    // Vertical drags turn about x, horizontal drags about y, both in sixteenths of a degree.
    m_xRotation += 8 * (position.y() - m_lastPosition.y());
    m_yRotation += 8 * (position.x() - m_lastPosition.x());
    update();
  }
  // The position is updated even without a button held, so a later drag starts from the last
  // position seen.
  m_lastPosition = position;
}

void PointCloudWindow::mouseReleaseEvent(QMouseEvent*)
{
  // Emitted on every release, after a drag as well as after a click.
  emit clicked();
}

}  // namespace SteloxDemo

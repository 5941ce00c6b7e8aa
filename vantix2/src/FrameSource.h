// Where a virtual camera's lens images come from: the rendered scene or a
// recording on disk.
#ifndef VANTIX2_FRAMESOURCE_H
#define VANTIX2_FRAMESOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantix2Virtual {

struct CameraSetup;

// Lens images of one frame at one size, right lens first (then the centre
// lens of a three-lens camera, then the left lens), each rows x cols bytes.
class FrameSource {
public:
  virtual ~FrameSource() = default;
  virtual unsigned lensCount() const = 0;
  virtual unsigned rows() const = 0;
  virtual unsigned cols() const = 0;
  // `bayer`: an RGGB mosaic of the colours instead of grey.
  virtual void render(std::uint64_t frameIndex, double time, bool bayer, int brightness,
                      std::vector<std::vector<unsigned char>>& lenses) = 0;
};

// The calibration text of a camera: the rig's fitted calibration for the
// rendered cameras, the file's text for a replay. Throws std::runtime_error.
std::string calibrationText(const CameraSetup& setup);

// The source of a camera at a size; throws std::runtime_error naming the
// problem (replay folder without frames, unreadable file).
std::shared_ptr<FrameSource> makeFrameSource(const CameraSetup& setup, unsigned cols, unsigned rows);

// Size of a replay recording's lens images (cols, rows) and its lens count.
void replayGeometry(const CameraSetup& setup, unsigned& cols, unsigned& rows, unsigned& lenses);

}  // namespace Vantix2Virtual

#endif

// Writes the seed corpora of the fuzz targets, one folder per target, from
// the project's own writers: a calibration text of the test fixtures, the
// context files, transform, point-cloud, PGM and image files the library
// writes from it, and frames and camera memories for the bridge.
//   fuzz_seeds <output folder>
#include "ZorPointCloud3d.h"
#include "context/ContextFixtures.h"
#include "imageio/PgmFile.h"
#include "stelox.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string g_root;

std::string folder(const std::string& name)
{
  const std::string path = g_root + "/" + name;
  mkdir(path.c_str(), 0755);
  return path;
}

std::string readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

bool ok(SteloxError code, const char* what)
{
  if (code == SteloxErrorOk)
    return true;
  std::fprintf(stderr, "fuzz_seeds: %s: %s\n", what, steloxErrorToString(code));
  return false;
}

// Image-loader seeds: the selector byte (extension in bits 0-1, colour
// format in bits 2-3) and the file.
void imageSeed(const std::string& saved, int extension, int format, const std::string& name)
{
  writeBytes(folder("image") + "/" + name, std::string(1, char(extension | format << 2)) + readBytes(saved));
  std::remove(saved.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <output folder>\n");
    return 2;
  }
  g_root = argv[1];
  mkdir(g_root.c_str(), 0755);
  const std::string calibration = context_fixtures::configuration();
  writeBytes(folder("calibration") + "/fixture.txt", calibration);

  // Context files: the text itself and what the writer makes of it.
  const std::string contexts = folder("context");
  writeBytes(contexts + "/fixture.txt", calibration);
  SteloxContext context = nullptr;
  if (!ok(steloxGetDefaultContextFromMemory(&context, calibration.c_str()), "context"))
    return 1;
  steloxSetDisparity(context, 2, 20);
  ok(steloxWriteCurrentContextToFile(context, (contexts + "/current.txt").c_str()), "current context");
  ok(steloxWriteDefaultContextToFile(context, (contexts + "/default.txt").c_str()), "default context");
  steloxDestroyContext(context);

  // Transform files: as written, and reordered with a comment.
  SteloxTransform transform{};
  for (int i = 0; i < 4; ++i)
    transform.matrix[i][i] = 1.0;
  transform.matrix[0][3] = 0.25;
  transform.matrix[1][2] = 0.1;
  transform.matrix[2][1] = -0.1;
  ok(steloxWriteTransformToFile((folder("transform") + "/written.txt").c_str(), &transform), "transform");
  writeBytes(folder("transform") + "/reordered.txt", "Tz\t1.5\nRx\t0.1 // tilt\nRy\t0\nRz\t-0.2\nTx\t0\nTy\t2\n");

  // Point clouds of every point type.
  for (int type = 0; type < 4; ++type) {
    ZorPointCloud3d cloud;
    cloud.setPointType(static_cast<enum_POINTTYPES>(type));
    for (int i = 0; i < 3; ++i) {
      if (type == 0)
        cloud.insertPoint(new ZorPoint3d(i, -i * 0.5, 2.0 + i));
      else
        cloud.insertPoint(new ZorColourPoint3d(i, -i * 0.5, 2.0 + i, 10 * i, 20, 30));
    }
    cloud.save((folder("point_cloud") + "/type" + std::to_string(type) + ".txt").c_str());
  }

  // PGM files: binary from the writer, plain text by hand.
  Image<unsigned char> grey(4, 5);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c)
      grey[r][c] = static_cast<unsigned char>(r * 40 + c);
  save_pgm((folder("pgm") + "/binary.pgm").c_str(), grey);
  writeBytes(folder("pgm") + "/plain.pgm", "P2\n# plain\n3 2\n255\n0 1 2\n300 4 5\n");

  // Image files in every kind and depth the loaders take.
  std::vector<unsigned char> bytes(6 * 4);
  std::vector<unsigned short> words(6 * 4);
  std::vector<SteloxColorPixel> colours(6 * 4);
  for (int i = 0; i < 24; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 10);
    words[i] = static_cast<unsigned short>(i * 2500);
    colours[i] = SteloxColorPixel{static_cast<unsigned char>(i), static_cast<unsigned char>(2 * i),
                                  static_cast<unsigned char>(3 * i), static_cast<unsigned char>(200 - i)};
  }
  const SteloxImage image{4, 6, 6, bytes.data()};
  const SteloxImage16 image16{4, 6, 12, words.data()};
  const SteloxColorImage colour{4, 6, 24, colours.data()};
  const char* const extensions[] = {".png", ".ppm", ".pgm", ".tif"};
  const std::string scratch = g_root + "/scratch";
  for (int e = 0; e < 4; ++e) {
    const std::string path = scratch + extensions[e];
    const std::string tag = std::string(extensions[e] + 1);
    if (steloxSaveImage(&image, path.c_str()) == SteloxErrorOk)
      imageSeed(path, e, 0, "grey8-" + tag);
    if (steloxSaveImage16(&image16, path.c_str()) == SteloxErrorOk)
      imageSeed(path, e, 0, "grey16-" + tag);
    if (steloxSaveColorImage(&colour, path.c_str(), SteloxColorPixelFormatBGRU) == SteloxErrorOk)
      imageSeed(path, e, 1, "colour24-" + tag);
    if (steloxSaveColorImage(&colour, path.c_str(), SteloxColorPixelFormatRGBA) == SteloxErrorOk)
      imageSeed(path, e, 3, "colour32-" + tag);
  }

  // Camera memory: the fault byte, forged length and location, read faults,
  // then the text.
  const std::string memory = folder("bridge_calibration");
  writeBytes(memory + "/plain.bin", std::string(10, '\0') + calibration);
  writeBytes(memory + "/short-length.bin", std::string("\x05\x40\0\0\0\0\0\0\0\x03", 10) + calibration);

  // Frames: rows, cols, bytes per pixel and format, stride padding, byte
  // order, then the pixels.
  const std::string frames = folder("bridge_unpack");
  std::string pixels;
  for (int i = 0; i < 8 * 6 * 4; ++i)
    pixels.push_back(static_cast<char>(i));
  writeBytes(frames + "/mono16.bin", std::string("\x06\x08\x11\x00\x01", 5) + pixels.substr(0, 6 * 8 * 2));
  writeBytes(frames + "/rgb8.bin", std::string("\x06\x08\x22\x02\x00", 5) + pixels.substr(0, 6 * 10 * 3));
  writeBytes(frames + "/rgbu8.bin", std::string("\x06\x08\x33\x00\x00", 5) + pixels);
  return 0;
}

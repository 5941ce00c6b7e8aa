// Point-cloud text files of the geometry kit: loaded, searched, saved and
// loaded again; the number of points survives the round trip.
#include "FuzzSupport.h"
#include "ZorPointCloud3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string path = fuzz::writeScratch("cloud.txt", data, size);
  ZorPointCloud3d cloud;
  fuzz::check(cloud.load(path.c_str()));
  if (cloud.size() > 0) {
    cloud.indexPoints();
    cloud.findNearestIndex(ZorPoint3d(0.0, 0.0, 0.0));
  }
  const std::string saved = fuzz::scratchPath("saved.txt");
  if (cloud.save(saved.c_str())) {
    ZorPointCloud3d reread;
    fuzz::check(reread.load(saved.c_str()));
    fuzz::check(reread.size() == cloud.size());
  }
  return 0;
}

// Puts a bus configuration in place for one test and restores the default
// bus afterwards.
#ifndef VANTIX2_TESTS_BUSSCOPE_H
#define VANTIX2_TESTS_BUSSCOPE_H

#include <gtest/gtest.h>

#include "Vantix2.h"
#include "Vantix2VirtualBus.h"

class BusScope {
public:
  explicit BusScope(const char* configuration)
  {
    const Vantix2::Error error = Vantix2::SetVirtualBusConfiguration(configuration);
    EXPECT_EQ(error, Vantix2::ErrorCode::Ok) << error.GetDescription();
  }
  ~BusScope() { Vantix2::ResetVirtualBusConfiguration(); }
  BusScope(const BusScope&) = delete;
  BusScope& operator=(const BusScope&) = delete;
};

// Connects `camera` to the camera with that serial number.
inline ::testing::AssertionResult connectSerial(Vantix2::Camera& camera, unsigned serial)
{
  Vantix2::BusManager bus;
  Vantix2::ZorGuid guid;
  Vantix2::Error error = bus.GetCameraFromSerialNumber(serial, &guid);
  if (error == Vantix2::ErrorCode::Ok)
    error = camera.Connect(&guid);
  if (error != Vantix2::ErrorCode::Ok)
    return ::testing::AssertionFailure() << error.GetDescription();
  return ::testing::AssertionSuccess();
}

#endif

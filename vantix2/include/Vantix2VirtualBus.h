// The stand-in SDK's bus of virtual cameras.
//
// The bus is described by a configuration text (grammar in
// vantix2/README.md). It is read, in this order of preference, from the text
// given to SetVirtualBusConfiguration, from the file named by the environment
// variable VANTIX2_BUS_CONFIG, or else the built-in default bus: one GM2
// (mono, serial 7000001) and one GMQ3 (colour, three lenses, serial 7000002).
#ifndef VANTIX2_VANTIX2VIRTUALBUS_H
#define VANTIX2_VANTIX2VIRTUALBUS_H

#include "Vantix2.h"

namespace Vantix2 {

// Replaces the bus (cameras already connected keep streaming until
// disconnected). Returns InvalidParameter with the line and reason in the
// description when the text does not parse; the bus is then unchanged.
VANTIX2_API Error SetVirtualBusConfiguration(const char* text);
// Back to the environment's file or the built-in default.
VANTIX2_API Error ResetVirtualBusConfiguration();
// The configuration text of the bus in use (for documentation and tests).
VANTIX2_API std::string VirtualBusConfiguration();

}  // namespace Vantix2

#endif

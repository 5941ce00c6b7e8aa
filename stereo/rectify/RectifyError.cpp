/*
 * Maps each result code to a constant message by indexing a table laid out in enumeration order,
 * with one shared fallback text.
 */
#include "rectify/RectifyError.h"

namespace {

// Used for slots 6 and 10 of the table and for every index past its end.
const char kUnknown[] = "Unknown error";

// Indexed by value; values 21 and above have no text of their own.
const char* const kMessages[] = {
    "The operation completed successfully.",
    "Failed to reallocate memory",
    "Failed to build Warper",
    "Failed to allocate memory",
    "Failed to set rectified adjustment",
    "Failed to set raw adjustment",
    kUnknown,
    "Invalid section in config file",
    "Invalid product name",
    "Invalid expected number of lens",
    kUnknown,
    "Lens Data Id doesn't exist",
    "Focal length doesn't exist",
    "Image centre coordinates don't exist",
    "Gain doesn't exist",
    "Invalid warp data",
    "Warp data id don't exist",
    "Warp data don't exist",
    "No configurations in the config file",
    "To many configurations sections in the config file",
    "Invalid configuration file",
};

}  // namespace

const char* rectifyErrorMessage(RectifyError error)
{
  // The cast to unsigned makes a negative code wrap to a huge index, so for example -1 becomes
  // 4294967295, fails the bound and gets kUnknown.
  const auto index = static_cast<uint32_t>(error);
  // The table holds 21 entries, so codes 21, 23 and 24 fall back to kUnknown as well.
  return index < sizeof(kMessages) / sizeof(kMessages[0]) ? kMessages[index] : kUnknown;
}

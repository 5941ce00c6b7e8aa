/*
 * Stores and reads validation colours, but only for the four validation kinds that have a colour
 * of their own; FILL_COLOUR answers for every other id.
 */
#include "UserPreferences.h"

namespace SteloxDemo {

namespace {
bool HasOwnColour(validationID_t id)
{
  return id == VALIDATION_TEXTURE || id == VALIDATION_SUBPIXEL || id == VALIDATION_SURFACE ||
         id == VALIDATION_BACKFORTH;
}
}  // namespace

void UserPreferences::SetValidationColour(validationID_t id, RGBAColour_t colour)
{
  // Any other id is dropped silently, and the array stays as it was.
  if (HasOwnColour(id))
    validationColours[id] = colour;
}

RGBAColour_t UserPreferences::ValidationColour(validationID_t id) const
{
  return HasOwnColour(id) ? validationColours[id] : FILL_COLOUR;
}

}  // namespace SteloxDemo

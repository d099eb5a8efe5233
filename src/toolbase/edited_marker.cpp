/*
 * Defines the one shared highlight record, with all fields starting at 0.
 */
#include "toolbase/edited_marker.h"

EditedObjectMarkerRec EditedObjectMarker = {0, 0, 0, 0, 0};

#include "shell/ph_w12.h"

EditedObjectMarkerRec EditedObjectMarker = {0, 0, 0, 0, 0};

int Help_ShowTopic(int) { return 0; }

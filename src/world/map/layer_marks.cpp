#include "world/map/layer_marks.h"

TLayerMarks g_LayerMarks;

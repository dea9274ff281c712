#include "interface_pictures.h"

namespace sampledata {

std::vector<LesSource> WidgetPictures()
{
    return {};
}

} // namespace sampledata

#include "userpoints/user_point_file.h"

#include "core/show_error_box.h"
#include "userpoints/user_point_area.h"

namespace vz {

bool CheckUserPointTotal(std::uint32_t total) {
    if (total <= MAX_USER_POINTS) return true;
    ShowErrorBox("Don't exceed the maximum number of User Points");
    return false;
}

}  // namespace vz

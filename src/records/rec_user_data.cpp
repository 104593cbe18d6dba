#include "records/rec_user_data.h"

UserDataRecord UserData;

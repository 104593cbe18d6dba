#include "firmware/fw_records.h"

ContDataRecord ContData;
ImgFileDataRecord ImgFileData;

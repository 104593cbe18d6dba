/*
 * Keeps one opened firmware file in a global; replacing or clearing it invalidates pointers into
 * its arrays.
 */
#include "firmware/fw_records.h"

#include <utility>

#include "firmware/fw_internal.h"

ContDataRecord ContData;

const ContDataRecord& FwContData() {
    return ContData;
}

void FwContDataSet(ContDataRecord record) {
    ContData = std::move(record);
}

void FwContDataClear() {
    ContData = ContDataRecord{};
}

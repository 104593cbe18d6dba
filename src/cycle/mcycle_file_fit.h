#pragma once
// Whether the opened file fits the connected node, row by row, for the tables' marks and the
// status line: an image without a CPU of its name, a CPU without an image for it. Read from the
// CPU rows of the last connect and the file; nothing is sent. With the device check on, also
// whether a run would find the file made for another device (as its first CPU's check would).

#include <string>
#include <vector>

struct McFileFitRecord {
    bool bChecked;                  // connected and a file open: the rest means something
    std::vector<bool> imageHasCpu;  // per image of the file, in file order
    std::vector<bool> cpuHasImage;  // per connected CPU, in connect order
    // The names fit, but the device check of a flash run would refuse the file: another
    // firmware number than the device runs, or CPU names the catalogue gives another model.
    bool bOtherDevice;
    int firstCpuImage = -1;  // index of the file's image for the first CPU, -1 when none
    std::string why;         // "" when it fits, else "no image for VY5_M060"
};

McFileFitRecord McycleFileFit();

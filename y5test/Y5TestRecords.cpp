/*
 * Labels for the kDacTests_Y5TestRecords DAC tests, one per dacTests entry, each padded to
 * thirteen characters.
 */
#include "y5test/Y5TestRecords.h"

const char* const DacTestLabels_Y5TestRecords[kDacTests_Y5TestRecords] = {
    "DacTest-IC4A ", "DacTest-IC4B ", "DacTest-IC7A ", "DacTest-IC7B ", "DacTest-IC8A ", "DacTest-IC8B ",
    "DacTest-IC12A", "DacTest-IC12B", "DacTest-IC25A", "DacTest-IC25B", "DacTest-IC34A", "DacTest-IC34B",
    "DacTest-IC41A", "DacTest-IC41B", "DacTest-IC50A", "DacTest-IC50B", "DacTest-IC56A", "DacTest-IC56B",
};

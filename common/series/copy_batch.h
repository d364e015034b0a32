// The copy batch file "copycalcselect.bat": run in the working folder, it moves up to the folder
// that holds the working and the selection folders and copies the index series file of each run
// length of the run into the selection folder. Calorix and Pluvix write it after every location,
// Vorseld once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "series_file.h"

namespace dtk {

// Writes "copycalcselect.bat" on unit 1: "cd..", then for each run length k in list order the
// working-folder text ("copy durvan\"), names[k-1] with its padding blanks, which part it from the
// selection-folder text ("durmiken"), then ":end". A run length outside 1 to 24 is a limit failure
// before the file is opened.
void write_copy_batch(std::string_view work_text, std::string_view select_text, const SeriesNames& names,
                      std::span<const std::int32_t> run_lengths);

}  // namespace dtk

#pragma once
// The output folder of the batch conversions.
#include <string>

namespace quill::batch {

// The folder text with a trailing separator added when missing; an empty text stays empty.
std::string WithTrailingSeparator(const std::string& folder);

// Makes sure the output folder exists, creating one missing level (its parent must exist). An
// empty folder text names no folder and is refused.
// On failure returns false and sets message to
// "Can not create this Output Directory: \r\r\"<folder>\"!" as the batch dialogs show it.
bool PrepareOutputFolder(const std::string& folder, std::string* message);

// "Can not create this Output Directory: %s%s\"%s\"!" filled with two line breaks and the folder.
std::string CannotCreateFolderMessage(const std::string& folder);

// The output file of an input in a batch run: the folder (a trailing separator added when
// missing) + the input's file name without its folder, its extension replaced by extension
// (with the dot).
std::string BatchOutputPath(const std::string& folder, const std::string& input, const char* extension);

// True when both names reach the same file (an output that would overwrite its own input): the
// same existing file, or the same absolute path once normalised.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace quill::batch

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

}  // namespace quill::batch

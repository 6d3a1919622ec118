#pragma once
// `tavo pack DIR OUT` and `tavo inspect ARCHIVE`.
#include <string>
#include <vector>

// Packs the folder DIR (holding archive.json) into the archive OUT after checking it the way
// the reader does; OUT appears only when everything passed. 0 done, 1 a bad folder, 2 bad use.
int pack_command(const std::vector<std::string>& args);
// Lists an archive's templates (with their component types) and assets. 0 done, 1 a bad
// archive, 2 bad use.
int inspect_command(const std::vector<std::string>& args);

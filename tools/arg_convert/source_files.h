// The files an import reads: the model file and those it names (material
// libraries, buffers, images), each checked before it is opened, whichever
// reader asks for it.
#pragma once

#include <string>
#include <vector>

#include "tools/arg_convert/source.h"

// Anything that is not a regular file is taken as missing before it is
// opened, since a FIFO would block the open for ever. A file outside the
// source's folder, once links and ".." are followed, is noted, and with
// `insideOnly` taken as missing too.
class SourceFiles {
public:
    SourceFiles(const std::string& source, bool insideOnly);

    // Whether the file may be read, noting it when it lies outside and `note`.
    bool allowed(const std::string& file, bool note) const;
    // A file the import opened.
    void opened(const std::string& file);

    // The files outside the source's folder that the import opened (or,
    // with `insideOnly`, asked for), as they really are on disk, in order.
    const std::vector<std::string>& outside() const { return outside_; }
    // Every file the import opened, as it really is on disk, in order.
    const std::vector<std::string>& openedFiles() const { return opened_; }
    bool insideOnly() const { return insideOnly_; }
    // The folder the source is named in, as it really is.
    const std::string& folder() const { return folder_; }

    static bool isRegular(const std::string& file);

private:
    std::string source_, folder_;
    bool insideOnly_;
    mutable std::vector<std::string> outside_;
    std::vector<std::string> opened_;
};

// What the source read (or was refused) outside its folder: the refusal
// that failed the import (when it did not import), or a warning each.
void outsideFiles(const SourceFiles& files, bool imported, SourceModel& model, std::string& error);

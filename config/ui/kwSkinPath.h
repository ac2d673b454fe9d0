// Paths as the suite's files spell them, found on a case-sensitive file
// system. Qt Core only: display-free rules look files up through it too.
#pragma once

#include <QString>

namespace hkt::skin {

// Turns '\' into '/' and resolves every component that does not exist as
// spelt by a case-insensitive match in its parent folder (the exact spelling
// wins; among several case-insensitive matches the first in code-point
// order). Components that match nothing are kept as given, so the result of
// a path that does not exist still names the intended place.
QString ResolvePath(const QString &APath);

// Says on stderr, once per cause in a process, why the skin file at `path`
// cannot be used: the first part of its path that is missing or cannot be
// read (the images folder, a picture folder, the file itself), or, when the
// file is there and readable, `content` (what is wrong with what it holds).
// `what` names the kind of file ("skin picture"), `instead` what is shown in
// its place; a missing folder takes the whole skin and says so. However many
// files one cause takes away and however often they are asked for, one line,
// and the same line not again by a program of the suite that this process
// starts (platform/SaidLines.h).
void SayUnusableSkinFile(const QString &path, const char *what, const char *content, const char *instead);

} // namespace hkt::skin

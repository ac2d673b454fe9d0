// Paths as the suite's files spell them, found on a case-sensitive file
// system. Qt Core only: display-free rules look files up through it too.
#pragma once

#include <QString>

namespace hkt::skin {

// `ARelative` below the folder `AFolder`: turns '\' into '/' and resolves
// every component of `ARelative` that does not exist as spelt by a
// case-insensitive match in its parent folder (the exact spelling wins; among
// several case-insensitive matches the first in code-point order). Components
// that match nothing are kept as given, so the result of a path that does not
// exist still names the intended place. `AFolder` is taken as spelt and
// nothing above it is looked at: a path that exists as spelt costs one look
// at it, and no folder is listed more than once per call, so a missing skin
// costs no more than a present one.
QString ResolvePath(const QString &AFolder, const QString &ARelative);

// The path `APath` resolved as ResolvePath does, below the deepest folder of
// it that exists as spelt: nothing above that folder is looked at.
QString ResolveBelowExisting(const QString &APath);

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

#pragma once
// Lines about the suite's own files (a config.ini or skin file that cannot be
// used) are said on stderr once per start of the suite, not once per
// program: the configuration window starts the monitor from the same program
// folder, and the monitor meets the same broken file at once. A program of
// the suite tells the one it starts which lines were said already, in the
// environment of that program alone; a program started any other way (the
// monitor at log-on, from a terminal) says its lines itself.

#include <QProcessEnvironment>
#include <QString>

namespace hkt::platform {

// The variable that carries them: one short digest of each line, by commas.
inline constexpr char kSaidLinesVariable[] = "HKT75_SAID";

// True when `line` is to be said now: neither this process nor the program
// that started it has said it. From then on it counts as said. Thread-safe.
bool FirstSayingOf(const QString &line);

// `env` with the lines said so far added (what this process said and what
// its starter had said), for a program of the suite that this one starts.
QProcessEnvironment WithSaidLines(QProcessEnvironment env);

} // namespace hkt::platform

#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vantorell::testing {

// `base` pointed at a private X display and a fresh home: the XDG folders under `home` (config,
// data, cache), `runtime` as the runtime folder (made private to its owner here), and no way to
// the user's own Wayland display or session bus.
QProcessEnvironment privateSessionEnvironment(QProcessEnvironment base, const QString& display,
                                              const QString& home, const QString& runtime);

} // namespace vantorell::testing

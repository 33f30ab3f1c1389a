// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scaling.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

QByteArray WholeScaleFactor(const QByteArray &requested)
{
    bool ok = false;
    const double factor = requested.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(factor) || factor <= 0)
        return requested;
    return QByteArray::number(std::max(1.0, std::round(factor)), 'f', 0);
}

void UseWholeScaleFactors()
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // A desktop that scales by its font resolution (144 dpi for 150 %) would otherwise get
    // that factor rounded up to 2 and the fonts shrunk by 2/1.5 to make up for it: 9-pixel
    // texts in the views, title-bar buttons too small for their symbols. Rounded up, the
    // fonts stay at their size for the whole factor; a fractional factor rounded down still
    // gets its larger fonts. A choice the user made in the environment stands.
    if (!qEnvironmentVariableIsSet("QT_DPI_ADJUSTMENT_POLICY"))
        qputenv("QT_DPI_ADJUSTMENT_POLICY", "AdjustUpOnly");
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        const QByteArray requested = qgetenv("QT_SCALE_FACTOR");
        const QByteArray whole = WholeScaleFactor(requested);
        if (whole != requested)
            qputenv("QT_SCALE_FACTOR", whole);
    }
}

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
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        const QByteArray requested = qgetenv("QT_SCALE_FACTOR");
        const QByteArray whole = WholeScaleFactor(requested);
        if (whole != requested)
            qputenv("QT_SCALE_FACTOR", whole);
    }
}

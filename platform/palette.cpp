// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/palette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>


// Builds a fixed palette from a face and a text colour and makes it the application's.
// ClassicPalette fills the three colour groups in one loop; only text, field and selection colours
// differ for the disabled one. ApplyClassicLook switches to Fusion where another style is running,
// then sets that palette.
QPalette ClassicPalette(const QColor &face, const QColor &text)
{
    const QColor white(255, 255, 255);
    const QColor grey(128, 128, 128);
    const QColor navy(0, 0, 128);
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor fg = disabled ? grey : text;
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::WindowText, fg);
        p.setColor(group, QPalette::ButtonText, fg);
        p.setColor(group, QPalette::Text, fg);
        // A disabled field takes the face colour and so blends into the dialog around it.
        p.setColor(group, QPalette::Base, disabled ? face : white);
        p.setColor(group, QPalette::AlternateBase, disabled ? face : white);
        p.setColor(group, QPalette::Light, white);
        p.setColor(group, QPalette::Midlight, face.lighter(115));
        // The factor is a percentage that divides the brightness: a grey face of 192 gives 192 *
        // 100 / 120 = 160.
        p.setColor(group, QPalette::Mid, face.darker(120));
        p.setColor(group, QPalette::Dark, grey);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Highlight, disabled ? grey : navy);
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::Link, QColor(0, 0, 255));
        p.setColor(group, QPalette::LinkVisited, QColor(128, 0, 128));
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(group, QPalette::ToolTipText, QColor(0, 0, 0));
        p.setColor(group, QPalette::PlaceholderText, grey);
    }
    return p;
}

void ApplyClassicLook(const QColor &face, const QColor &text)
{
    // Without an application object the call does nothing, and nothing is kept for later.
    if (!qApp)
        return;
    // A desktop style may draw from its own theme and ignore the palette; Fusion does not.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    // Comes after the style change, since a new style can bring in its own standard palette.
    QApplication::setPalette(ClassicPalette(face, text));
}

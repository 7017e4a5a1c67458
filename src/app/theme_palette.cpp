/*
 * Builds a Qt palette for the light or the dark scheme: paletteFor picks a fixed set of eighteen
 * colours and build assigns them to palette roles. Any scheme other than light gets the dark
 * colours. BrightText is white in both schemes.
 */
#include "app/theme_palette.h"

namespace zv {

namespace {

// The field order is the order in which paletteFor's braced lists fill these fields, so a colour
// added or moved here must be added or moved in both lists at the same place.
struct SchemeColors {
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText,
        placeholder, disabledText, link, toolTipBase, toolTipText, mid, dark, light, shadow;
};

QPalette build(const SchemeColors& c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.windowText);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.buttonText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::PlaceholderText, c.placeholder);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::ToolTipBase, c.toolTipBase);
    p.setColor(QPalette::ToolTipText, c.toolTipText);
    p.setColor(QPalette::Light, c.light);
    // Midlight reuses the light colour; it has no colour of its own.
    p.setColor(QPalette::Midlight, c.light);
    p.setColor(QPalette::Mid, c.mid);
    p.setColor(QPalette::Dark, c.dark);
    p.setColor(QPalette::Shadow, c.shadow);
    // Setting a role without a group sets it for every group; this loop then overrides only the
    // disabled group, and only for the three text roles.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    return p;
}

}  // namespace

QPalette paletteFor(ColorScheme scheme)
{
    if (scheme == ColorScheme::light) {
        return build({QColor(0xEC, 0xEC, 0xEC), QColor(0x1D, 0x1D, 0x1F), QColor(0xFF, 0xFF, 0xFF),
                      QColor(0xF5, 0xF5, 0xF7), QColor(0x1D, 0x1D, 0x1F), QColor(0xFA, 0xFA, 0xFA),
                      QColor(0x1D, 0x1D, 0x1F), QColor(0x0A, 0x84, 0xFF), QColor(0xFF, 0xFF, 0xFF),
                      QColor(0x8E, 0x8E, 0x93), QColor(0xA1, 0xA1, 0xA6), QColor(0x00, 0x66, 0xCC),
                      QColor(0xFF, 0xFF, 0xF0), QColor(0x1D, 0x1D, 0x1F), QColor(0xC7, 0xC7, 0xCC),
                      QColor(0xA0, 0xA0, 0xA5), QColor(0xFF, 0xFF, 0xFF), QColor(0x70, 0x70, 0x75)});
    }
    // The fallback for any scheme that is not light.
    return build({QColor(0x1E, 0x1E, 0x21), QColor(0xF2, 0xF2, 0xF7), QColor(0x16, 0x16, 0x19),
                  QColor(0x26, 0x26, 0x2A), QColor(0xF2, 0xF2, 0xF7), QColor(0x2C, 0x2C, 0x30),
                  QColor(0xF2, 0xF2, 0xF7), QColor(0x0A, 0x84, 0xFF), QColor(0xFF, 0xFF, 0xFF),
                  QColor(0x8E, 0x8E, 0x93), QColor(0x63, 0x63, 0x66), QColor(0x40, 0x9C, 0xFF),
                  QColor(0x2C, 0x2C, 0x30), QColor(0xF2, 0xF2, 0xF7), QColor(0x3A, 0x3A, 0x3F),
                  QColor(0x10, 0x10, 0x12), QColor(0x48, 0x48, 0x4E), QColor(0x00, 0x00, 0x00)});
}

}  // namespace zv

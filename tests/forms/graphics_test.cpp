// Fonts and colours as the class library names them, mapped onto the system's.
#include "vcl/forms/graphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>

#include "vcl/forms/qt_internal.h"

namespace {

// Points are height * 72 / 96, rounded: 11 gives 8.25, so 8, and back 8 * 96 / 72 is 10.67, so 11.
// The pairs are chosen to survive both directions; 21 gives 15.75, so 16, and 16 gives 21.33, so
// 21. Negative heights measure the characters rather than the line cell.
TEST(Fonts, HeightAndPointSizeConvertAt96PixelsPerInch) {
  struct Case {
    int height, points;
  };
  const Case cases[] = {{-11, 8}, {-13, 10}, {-16, 12}, {-15, 11}, {-21, 16}};
  for (const Case& c : cases) {
    vcl::TFont font;
    font.SetHeight(c.height);
    EXPECT_EQ(font.Size(), c.points) << c.height;
    font.SetSize(c.points);
    EXPECT_EQ(font.Height(), c.height) << c.points;
  }
}

// The expected face is asked from the system, because it differs between machines. Only the old
// name is substituted; "Courier New" passes through unchanged.
TEST(Fonts, MsSansSerifIsTheSystemSansSerifAtTheSameSize) {
  vcl::TFont font;  // the class library's default: "MS Sans Serif", height -11
  const QString systemFace = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  EXPECT_EQ(vcl::ResolveFontFamily("MS Sans Serif"), systemFace.toStdString());
  EXPECT_EQ(vcl::ResolveFontFamily("Courier New"), "Courier New");
  const QFont qfont = vcl::ToQFont(font);
  EXPECT_EQ(qfont.family(), systemFace);
  EXPECT_EQ(qfont.pointSize(), 8);
  // The face really exists here, unlike "MS Sans Serif".
  EXPECT_NE(QFontInfo(qfont).family().toStdString(), "MS Sans Serif");

  font.SetStyle(vcl::fsBold | vcl::fsItalic);
  EXPECT_TRUE(vcl::ToQFont(font).bold());
  EXPECT_TRUE(vcl::ToQFont(font).italic());
}

TEST(Fonts, ChangesAreReportedOnceAndAssignCopiesValuesOnly) {
  vcl::TFont font;
  int changes = 0;
  font.OnChange = [&] { ++changes; };
  font.SetHeight(-13);
  font.SetHeight(-13);  // no change
  font.SetName("Arial");
  // One for the height and one for the name; setting the same height again does not count.
  EXPECT_EQ(changes, 2);
  vcl::TFont other;
  other.Assign(font);
  EXPECT_EQ(other, font);
  // The handler stays with its own font, so a copy does not report to the first font's listener.
  EXPECT_FALSE(other.OnChange);
}

TEST(Colours, NamedAndSystemColours) {
  EXPECT_EQ(vcl::IdentToColor("clYellow"), vcl::clYellow);
  // The lookup ignores case, and an unknown name gives nullopt rather than some default colour.
  EXPECT_EQ(vcl::IdentToColor("CLWINDOWTEXT"), vcl::clWindowText);
  EXPECT_EQ(vcl::IdentToColor("clChartreuse"), std::nullopt);
  EXPECT_EQ(vcl::ToQColor(vcl::clYellow), QColor(255, 255, 0));
  EXPECT_EQ(vcl::ToQColor(vcl::clNavy), QColor(0, 0, 128));
  EXPECT_EQ(vcl::ToQColor(vcl::clWindowText), QApplication::palette().color(QPalette::Text));
}

TEST(Canvas, MeasuresTextInItsFont) {
  vcl::TCanvas canvas;
  const int narrow = canvas.TextWidth("iii");
  EXPECT_GT(canvas.TextWidth("WWW"), narrow);
  EXPECT_GT(canvas.TextHeight("x"), 0);
  const int small = canvas.TextHeight("x");
  // Font() gives access to the canvas's own font, so the change affects the next measurement.
  // Sizes are only compared with each other, as the pixels depend on the installed fonts.
  canvas.Font().SetHeight(-24);
  EXPECT_GT(canvas.TextHeight("x"), small);
}

}  // namespace

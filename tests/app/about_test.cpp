// The enciphered window title and About text.
#include "app/about.h"
#include "platform/ui.h"
#include "tests/support/apptest.h"

#include <QApplication>
#include <QMainWindow>
#include <QWindow>

// Each pair shows DecipherText subtracting cipherOffset from every UTF-16 code unit. The pairs
// cover a letter, a unit above ASCII, a control character and the top unit 0xFFFF.
TEST(DecipherText, LowersEveryCodeUnitByTheOffset) {
  EXPECT_EQ(DecipherText(QString()), QString());
  const char16_t stored[] = {u'A' + cipherOffset, 0x2013 + cipherOffset, u'\n' + cipherOffset, 0xFFFF};
  const char16_t shown[] = {u'A', 0x2013, u'\n', char16_t(0xFFFF - cipherOffset)};
  const QString input = QString::fromUtf16(stored, 4);
  EXPECT_EQ(DecipherText(input), QString::fromUtf16(shown, 4));
  EXPECT_EQ(input, QString::fromUtf16(stored, 4)); // the argument is not changed
}

// The stored forms must not show the name in plain text. Deciphering keeps the length, one unit
// for one unit, and yields the title and licence texts.
TEST(DecipherText, StoredTextsAreNotPlain) {
  const QString title = DecipherText(TitleCipher());
  EXPECT_TRUE(title.startsWith("ZIRF 1.0"));
  EXPECT_EQ(TitleCipher().size(), title.size());
  EXPECT_FALSE(TitleCipher().contains("ZIRF"));
  const QString about = DecipherText(AboutCipher());
  EXPECT_TRUE(about.contains("ZIRF 1.0"));
  EXPECT_TRUE(about.contains("MIT License"));
  EXPECT_FALSE(AboutCipher().contains("ZIRF"));
}

using AboutBox = AppTest;

// The title as the window hands it to the window system, read from the shown window itself.
TEST_F(AboutBox, WindowTitleIsTheDecipheredTitle) {
  // The handles of the visible main windows. Exactly one must exist, so the fixture must have
  // opened and shown the program's window.
  std::vector<QWindow *> shown;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow *>(widget) && widget->isVisible() && widget->windowHandle())
      shown.push_back(widget->windowHandle());
  ASSERT_EQ(shown.size(), 1u);
  // The expected title holds an en dash, U+2013, so it is built from UTF-16.
  EXPECT_EQ(shown.front()->title(), QString::fromUtf16(u"ZIRF 1.0 \u2013 tile sheet editor"));
}

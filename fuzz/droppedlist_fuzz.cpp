// Splitting dropped lists: the input is a list of paths separated by NUL bytes, as the
// toolkit hands them over (a name may hold a line feed). The first path of the text form
// is the text up to its first line feed; the list form keeps the first path whole.
#include "app/dropped.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString raw = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  const QStringList paths = raw.split(QChar(0));
  const QString text = paths.join(QChar(10));
  const QString first = FirstDroppedPath(text);
  if (first.contains(QChar(10)) || !text.startsWith(first))
    std::abort();
  if (!text.contains(QChar(10)) && first != text)
    std::abort();
  // Where the first name holds no line feed, the text form agrees with the list.
  if (!paths.first().contains(QChar(10)) && first != paths.first())
    std::abort();
  return 0;
}

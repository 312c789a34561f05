/*
 * Filters Qt's messages through a handler that swallows one exact offscreen-platform warning and
 * passes every other message to the handler installed before it.
 */
#include "platform/qt/qt_notices.h"

#include <QtGlobal>
#include <cstring>

namespace quorlen {
namespace {

QtMessageHandler previousHandler = nullptr;

void WithoutSizeHintNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The warning is matched on its type, the default category and its full text, so a reworded
  // message, or one in another category, passes through.
  const bool sizeHintNotice =
      type == QtWarningMsg && context.category != nullptr &&
      std::strcmp(context.category, "default") == 0 &&
      text == QLatin1String("This plugin does not support propagateSizeHints()");
  if (!sizeHintNotice && previousHandler != nullptr) previousHandler(type, context, text);
}

}  // namespace

void DropSizeHintNotice() {
  const QtMessageHandler before = qInstallMessageHandler(WithoutSizeHintNotice);
  // Installed twice, it keeps the first handler it found.
  if (before != WithoutSizeHintNotice) previousHandler = before;
}

}  // namespace quorlen

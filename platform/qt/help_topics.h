#pragma once
// The program's help: the shipped page "help/index.html" beside the program,
// opened at a topic's anchor ("#topic1060") in the desktop's browser, or,
// when there is no browser, in the program's own help window.

#include <QString>

class QWidget;
class QTextBrowser;

namespace quorlen {

// The page's address for topic (0: the page itself).
QString HelpTopicUrl(int topic);
// Opens the page at topic; false when it could not be shown at all.
bool ShowHelpTopic(int topic);
// Opens a help address ("file:...#topicN") the same way.
bool ShowHelpUrl(const QString& url);

// The address of topic in the help page at pagePath; empty when the page
// cannot be read or has no anchor "topic<n>" (a dialog then hides its Help).
QString HelpPageTopicUrl(const QString& pagePath, int topic);
// The same for the shipped page beside the program.
QString ShippedHelpTopicUrl(int topic);

// Whether a web browser is there to open the help with: $BROWSER names a
// program on the search path, or a browser is installed (the desktop's
// opener alone opens nothing).
bool BrowserAvailable();
// The program's own help window: one window, in front of the window in use
// (a modal dialog's help stays usable beside the dialog), showing url.
QTextBrowser* ShowInHelpWindow(const QString& url);
// The help window when one is open (tests).
QTextBrowser* HelpWindow();

}  // namespace quorlen

#pragma once
// The program's help: the shipped page "help/index.html" beside the program,
// opened at a topic's anchor ("#topic1060") in the desktop's browser.

#include <QString>

namespace quorlen {

// The page's address for topic (0: the page itself).
QString HelpTopicUrl(int topic);
// Opens the page at topic; false when there is nothing to open it with.
bool ShowHelpTopic(int topic);

// The address of topic in the help page at pagePath; empty when the page
// cannot be read or has no anchor "topic<n>" (a dialog then hides its Help).
QString HelpPageTopicUrl(const QString& pagePath, int topic);
// The same for the shipped page beside the program.
QString ShippedHelpTopicUrl(int topic);

}  // namespace quorlen

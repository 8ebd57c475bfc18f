// Which failure notice a failure shows: armed by each view, mailer and print
// command as its first step, and never reset.
#pragma once

namespace notices {

enum class NoticeKind { none, file, printer };

}  // namespace notices

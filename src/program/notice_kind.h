// Which failure notice a failure shows: armed by each view, mailer and print
// command as its first step, and never reset.
#pragma once

namespace program {

enum class NoticeKind { none, file, printer };

}  // namespace program

#pragma once

namespace extrator::plataforma {

// libjpeg writes its warnings about damaged JPEG data ("Corrupt JPEG data: ...") straight to
// the standard error, from MuPDF's decoder and from OpenCV's alike: on the pool they would
// land among the log's lines wherever a worker met them. Calling this makes sure they are
// silenced for the whole process (the failures themselves still reach their callers).
void calar_avisos_jpeg();

} // namespace extrator::plataforma

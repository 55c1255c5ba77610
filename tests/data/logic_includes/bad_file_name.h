// A Widgets header by its file name.
// Refused as: a header of QtWidgets
#  include <qlabel.h>

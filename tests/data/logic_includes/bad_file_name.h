// A Widgets header by its file name.
#  include <qlabel.h>

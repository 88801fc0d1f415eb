# Fills the page's template with its scripts and the licence, into one file.
# Run as a script, with OUTPUT, TEMPLATE, LOADER, CONVERTER, CONVERT, HEAD,
# OPEN, LICENCE and VERSION defined. The converter and the worker's own
# script (convert.js) go in as one text that the page starts as a worker.
file(READ "${TEMPLATE}" page)
file(READ "${LICENCE}" licence)
string(REPLACE "--" "- -" licence "${licence}")  # inside an HTML comment
string(REPLACE "{{licence}}" "${licence}" page "${page}")
string(REPLACE "{{version}}" "${VERSION}" page "${page}")
file(READ "${CONVERTER}" converter)
file(READ "${CONVERT}" convert)
set(WORKER "${OUTPUT}.worker.js")
file(WRITE "${WORKER}" "${converter}\n${convert}")
foreach(part loader worker head open)
  string(TOUPPER ${part} variable)
  file(READ "${${variable}}" script)
  # Nothing in a script may end its element early.
  string(REPLACE "</script" "<\\/script" script "${script}")
  string(REPLACE "{{${part}}}" "${script}" page "${page}")
endforeach()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}.new" "${page}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${WORKER}")

# Writes the page's service worker, FOLDER/service_worker.js, from TEMPLATE: the files
# it keeps are every file in FOLDER but itself, and its cache's version is a digest of
# their content and of the template's, so that any change of the page gives a new cache.
# Run as: cmake -DTEMPLATE=web/service_worker.js -DFOLDER=... -P make_service_worker.cmake
file(REAL_PATH ${FOLDER} FOLDER)
file(GLOB names LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(REMOVE_ITEM names service_worker.js)
list(SORT names)
file(SHA256 ${TEMPLATE} digest)
set(digests "${digest} service_worker.js\n")
set(QUARVEL_CACHED_FILES "\"./\"")
foreach(name IN LISTS names)
    file(SHA256 ${FOLDER}/${name} digest)
    string(APPEND digests "${digest} ${name}\n")
    string(APPEND QUARVEL_CACHED_FILES ", \"${name}\"")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING ${digest} 0 16 QUARVEL_CONTENT_HASH)
file(READ ${TEMPLATE} template)
string(CONFIGURE "${template}" worker @ONLY)
file(WRITE ${FOLDER}/service_worker.js.new "${worker}")
file(RENAME ${FOLDER}/service_worker.js.new ${FOLDER}/service_worker.js)

# Writes the page's service worker (SITE/sw.js) from its template: the cache it keeps the page's
# files in is named by a digest of those files, so each build that changes any of them has a
# cache of its own.
#   cmake -DSITE=folder -DTEMPLATE=sw.js -DFILES=a;b;c -P make_service_worker.cmake
set(digests "")
set(list "'./'")
foreach(f IN LISTS FILES)
  file(SHA256 "${SITE}/${f}" digest)
  string(APPEND digests "${f} ${digest}\n")
  string(APPEND list ", '${f}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${TEMPLATE}" text)
string(REPLACE "@KWO_SITE_VERSION@" "${version}" text "${text}")
string(REPLACE "@KWO_SITE_FILES@" "${list}" text "${text}")
file(WRITE "${SITE}/sw.js.new" "${text}")
file(RENAME "${SITE}/sw.js.new" "${SITE}/sw.js")

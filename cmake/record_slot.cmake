# The Windows client carries its configuration record in the resource of type "BINARY", id 99,
# and its release key in "BINARY" 100. The build reserves a block for each: zeros (an empty
# text) ended by the slot's marker, so that the vendor tool can find the block in a built client
# and write into it without a rebuild. The sizes and markers are read from the header that the
# client and the tool compile, so they are written down once.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../src/platform/record_slot.h" velloro_record_slot_lines
     REGEX "inline constexpr .* k(Record|Key)Slot(Size|Marker) = ")
foreach(line IN LISTS velloro_record_slot_lines)
  if(line MATCHES "k(Record|Key)SlotSize = ([0-9]+);")
    string(TOUPPER "${CMAKE_MATCH_1}" kind)
    set(VELLORO_${kind}_SLOT_SIZE ${CMAKE_MATCH_2})
  elseif(line MATCHES "k(Record|Key)SlotMarker = \"([A-Za-z0-9]+)\";")
    string(TOUPPER "${CMAKE_MATCH_1}" kind)
    set(VELLORO_${kind}_SLOT_MARKER ${CMAKE_MATCH_2})
  endif()
endforeach()
foreach(kind RECORD KEY)
  if(NOT VELLORO_${kind}_SLOT_SIZE OR NOT VELLORO_${kind}_SLOT_MARKER)
    message(FATAL_ERROR "src/platform/record_slot.h: a slot size or marker cannot be read")
  endif()
endforeach()

# The resource statement of one slot: SIZE bytes, zeros and then MARKER.
function(velloro_slot_resource id size marker out_var)
  string(LENGTH "${marker}" marker_length)
  math(EXPR zero_words "(${size} - ${marker_length}) / 2")
  string(REPEAT "0, " ${zero_words} zeros)
  # The marker as little-endian 16-bit words: windres writes raw numbers as words.
  string(HEX "${marker}" marker_hex)
  set(marker_words "")
  math(EXPR last "${marker_length} / 2 - 1")
  foreach(i RANGE 0 ${last})
    math(EXPR at "${i} * 4")
    string(SUBSTRING "${marker_hex}" ${at} 2 low)
    math(EXPR at "${at} + 2")
    string(SUBSTRING "${marker_hex}" ${at} 2 high)
    list(APPEND marker_words "0x${high}${low}")
  endforeach()
  list(JOIN marker_words ", " marker_text)
  set(${out_var} "${id} BINARY\nBEGIN\n  ${zeros}\n  ${marker_text}\nEND\n" PARENT_SCOPE)
endfunction()

function(velloro_add_record_resource target)
  set(rc_file "${CMAKE_BINARY_DIR}/record_slot.rc")
  velloro_slot_resource(99 ${VELLORO_RECORD_SLOT_SIZE} "${VELLORO_RECORD_SLOT_MARKER}" record)
  velloro_slot_resource(100 ${VELLORO_KEY_SLOT_SIZE} "${VELLORO_KEY_SLOT_MARKER}" key)
  file(WRITE "${rc_file}.in" "${record}${key}")
  configure_file("${rc_file}.in" "${rc_file}" COPYONLY)
  target_sources(${target} PRIVATE "${rc_file}")
endfunction()

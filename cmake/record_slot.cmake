# The Windows client carries its configuration record in the resource of type "BINARY", id 99.
# The build reserves a block of VELLORO_RECORD_SLOT_SIZE bytes there: zeros (an empty record)
# ended by the slot marker, so that the vendor tool can find the block in a built client and
# write a record into it without a rebuild. The size and the marker are read from the header
# that the client and the tool compile, so they are written down once.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../src/platform/record_slot.h" velloro_record_slot_lines
     REGEX "inline constexpr .* kRecordSlot(Size|Marker) = ")
foreach(line IN LISTS velloro_record_slot_lines)
  if(line MATCHES "kRecordSlotSize = ([0-9]+);")
    set(VELLORO_RECORD_SLOT_SIZE ${CMAKE_MATCH_1})
  elseif(line MATCHES "kRecordSlotMarker = \"([A-Za-z0-9]+)\";")
    set(VELLORO_RECORD_SLOT_MARKER ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT VELLORO_RECORD_SLOT_SIZE OR NOT VELLORO_RECORD_SLOT_MARKER)
  message(FATAL_ERROR "src/platform/record_slot.h: the slot size or marker cannot be read")
endif()

function(velloro_add_record_resource target)
  set(rc_file "${CMAKE_BINARY_DIR}/record_slot.rc")
  string(LENGTH "${VELLORO_RECORD_SLOT_MARKER}" marker_length)
  math(EXPR zero_words "(${VELLORO_RECORD_SLOT_SIZE} - ${marker_length}) / 2")
  string(REPEAT "0, " ${zero_words} zeros)
  # The marker as little-endian 16-bit words: windres writes raw numbers as words.
  string(HEX "${VELLORO_RECORD_SLOT_MARKER}" marker_hex)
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
  file(WRITE "${rc_file}.in" "99 BINARY\nBEGIN\n  ${zeros}\n  ${marker_text}\nEND\n")
  configure_file("${rc_file}.in" "${rc_file}" COPYONLY)
  target_sources(${target} PRIVATE "${rc_file}")
endfunction()

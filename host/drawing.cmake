# Direct pixel paths behind CairoGraphics.
target_sources(ZembraFunctions PRIVATE
  pixel_fill.cpp
  span_batch.cpp)

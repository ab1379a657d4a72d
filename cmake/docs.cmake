add_custom_target(docs COMMENT "placeholder")

# Tests that took over 20 s of real time in a run of the whole suite with ctest -j 2 on two cores.
# They carry the label "slow" (ctest -LE slow leaves them out) and a high cost, so that ctest
# starts them first and the two cores stay busy to the end. Read by ctest after the discovered
# tests (tests/CMakeLists.txt).
set(_vistrelon_slow_tests
  CameraTileTest.AMotionViewsTileShowsItsBorderWhileSomethingCrosses
  MotionSceneTest.TwoMinuteScriptGivesOneEventPerCrossingAndNoOther
  RecordCommandTest.ACopyOfAJpegCameraPlaysAsLongAsItWasRecorded
  RecordCommandTest.ACopyRecordingStartsANewFileWhenTheCameraChangesItsCodec
  RecordCommandTest.AFilePassesItsSizeLimitByOneFrameAtMost
  RecordCommandTest.APictureSizeChangeStartsANewFileOfTheNewSize
  RecorderShareTest.AViewNamingARecorderIsItsAloneAndNotRecordedWhileItIsAway
  RecorderShareTest.NineViewsAreSplitAndMoveWhenARecorderDiesOrFreezes
  RecorderTest.MotionIsDetectedOnTheSecondStreamAndTheMainStreamDecodesNothing
  RecorderTest.MotionModeRecordsEachCrossingWithTheSecondsBeforeIt
  RecorderTest.RecordsMarkedViewsIntoSegmentsAcrossAnOutage
  RecorderTest.TheBudgetDeletesTheOldestClosedSegmentsFirst
  RecorderTest.ViewsChangeWhileRunningAndTwoRecordersSplitThem
  RecorderTest.WithTheSecondStreamAwayMotionIsDetectedOnTheMainStream
  RecorderVanishTest.TheViewsOfAMachineThatVanishesMoveToTheOthers
)
set_tests_properties(${_vistrelon_slow_tests} PROPERTIES LABELS slow COST 1000)

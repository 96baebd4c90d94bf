Sub Main()
    Dim d As Date
    d = DateSerial(2024, 1, 31)
    Debug.Print d; DateAdd("m", 1, d); DateAdd("d", 30, d); DateAdd("yyyy", -1, d)
    Debug.Print DateDiff("d", d, #3/1/2024#); DateDiff("m", d, #3/1/2024#); DateDiff("yyyy", d, #1/1/2030#)
    Debug.Print Year(d); Month(d); Day(d); Weekday(d); Weekday(#1/28/2024#)
    d = d + TimeSerial(13, 30, 15)
    Debug.Print d; Hour(d); Minute(d); Second(d)
    Debug.Print DateAdd("h", 12, d); DateDiff("n", #1/1/2024#, #1/1/2024 1:00:00 AM#)
    Debug.Print TypeName(Now); TypeName(Date); TypeName(Time); TypeName(Timer); Now > #1/1/2020#
    Debug.Print DateSerial(2023, 14, 1)
    Debug.Print #12/31/1899# + 1 = #1/1/1900#
End Sub

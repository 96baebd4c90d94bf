' Typed arrays keep their element type (ReDim Preserve fills new elements with 0),
' String * n pads and cuts, and user-defined types work in variables, arrays,
' parameters, With blocks and nested types, and copy on assignment.
Type Point
    X As Double
    Y As Double
End Type

Type Peak
    Label As String * 5
    Position As Point
    Counts(1 To 3) As Long
    Note As String
End Type

Sub Shift(p As Point, ByVal dx As Double)
    p.X = p.X + dx
End Sub

Function Norm(p As Point) As Double
    Norm = Sqr(p.X * p.X + p.Y * p.Y)
End Function

Function Made(x As Double) As Point
    Made.X = x
    Made.Y = x * 2
End Function

Sub Main()
    Dim a() As Long, i As Integer
    ReDim a(2)
    a(0) = 5: a(1) = 6.6: a(2) = "7"
    ReDim Preserve a(4)
    For i = 0 To 4
        Debug.Print a(i);
    Next
    Debug.Print TypeName(a(4)); TypeName(a)
    Dim s(1 To 2) As String
    ReDim Preserve s(1 To 3)
    Debug.Print "["; s(3); "]"; TypeName(s(3))
    Dim fixed As String * 5
    Debug.Print Len(fixed); Asc(fixed)
    fixed = "ab"
    Debug.Print "["; fixed; "]"
    fixed = "abcdefgh"
    Debug.Print "["; fixed; "]"; Len(fixed)

    Dim p As Point, q As Point
    p.X = 3: p.Y = 4
    q = p
    q.X = 30
    Debug.Print p.X; q.X; Norm(p); TypeName(p)
    Shift p, 1.5
    Debug.Print p.X
    q = Made(2)
    Debug.Print q.X; q.Y

    Dim peaks(1 To 2) As Peak
    peaks(1).Label = "alpha-long"
    peaks(1).Position.X = 1.25
    peaks(1).Counts(2) = 17
    peaks(2) = peaks(1)
    peaks(2).Counts(2) = 18
    With peaks(2)
        .Label = "b"
        .Position.Y = 9
        .Note = "second"
    End With
    Debug.Print "["; peaks(1).Label; "]"; peaks(1).Position.X; peaks(1).Counts(2); peaks(1).Counts(3)
    Debug.Print "["; peaks(2).Label; "]"; peaks(2).Position.Y; peaks(2).Counts(2); peaks(2).Note
    Shift peaks(1).Position, 1
    Debug.Print peaks(1).Position.X; UBound(peaks); TypeName(peaks)
    Dim grown() As Point
    ReDim grown(1)
    grown(1).Y = 2
    ReDim Preserve grown(3)
    Debug.Print grown(1).Y; grown(3).Y; TypeName(grown(3))
    On Error Resume Next
    p = 5
    Debug.Print "not a record"; Err.Number: Err.Clear
    Debug.Print p.Z
    Debug.Print "no member"; Err.Number
End Sub
